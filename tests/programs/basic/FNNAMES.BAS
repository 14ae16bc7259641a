' A DEF FN function is named with its type, as a variable is: FNA$ and FNA are two functions,
' while FNB and FNB! are one under the default SINGLE.
DEF FNA$ (x) = "<" + STR$(x) + " >"
DEF FNA (x) = x * 2
DEF FNB! (x) = x + 0.5
DEF FNA% (x%) = x% \ 2
PRINT FNA$(1); FNA(2); FNB(3); FNB!(4); FNA%(9)
