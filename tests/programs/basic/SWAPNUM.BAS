' SWAP of numbers of every type: variables, elements of static and dynamic arrays, record
' fields, parameters, and mixtures of them, each pair of one type.
TYPE Sample
  i AS INTEGER
  l AS LONG
  s AS SINGLE
  d AS DOUBLE
END TYPE
DECLARE SUB exchange (x AS DOUBLE, y AS DOUBLE)
DIM r AS Sample
DIM si%(3), sl&(3), ss!(3), sd#(3)
REDIM di%(3), dl&(3), ds!(3), dd#(3)
' Variables: "-2  7", "-100000  70000", " 1.5 -2.25", " 1D+300  .1".
a% = 7: b% = -2: SWAP a%, b%: PRINT a%; b%
c& = 70000: e& = -100000: SWAP c&, e&: PRINT c&; e&
f! = -2.25: g! = 1.5: SWAP f!, g!: PRINT f!; g!
h# = .1#: k# = 1D+300: SWAP h#, k#: PRINT h#; k#
' Static array elements, and with variables: " 2  1 ", "-2 ", " 0  123456 ", " 1.5  3.5 ",
' " 1D+300  .3333333333333333 ".
si%(1) = 1: si%(2) = 2: SWAP si%(1), si%(2): PRINT si%(1); si%(2)
SWAP si%(3), a%: PRINT si%(3)
sl&(0) = 123456: SWAP sl&(0), sl&(3): PRINT sl&(0); sl&(3)
ss!(1) = 3.5: SWAP ss!(1), f!: PRINT ss!(1); f!
sd#(2) = 1# / 3: SWAP sd#(2), h#: PRINT sd#(2); h#
' Dynamic array elements, and with static ones: " 0  9 ", " 123456  0 ", " 1.5  0 ",
' " 1D+300 -4.75 ".
di%(0) = 9: SWAP di%(0), di%(1): PRINT di%(0); di%(1)
SWAP dl&(2), sl&(3): PRINT dl&(2); sl&(3)
SWAP ds!(3), ss!(1): PRINT ds!(3); ss!(1)
dd#(1) = -4.75#: SWAP dd#(1), sd#(2): PRINT dd#(1); sd#(2)
' Record fields, with variables and elements: " 7  123456 -2.25  1D+300 " in the record,
' " 11  2000000  .25  1D-300 " where they came from.
r.i = 11: r.l = 2000000: r.s = .25: r.d = 1D-300
SWAP r.i, b%: SWAP r.l, dl&(2): SWAP r.s, g!: SWAP r.d, dd#(1)
PRINT r.i; r.l; r.s; r.d
PRINT b%; dl&(2); g!; dd#(1)
' Through two parameters of a SUB, by reference, after the first gained 10: " 2  11 ",
' then two elements: " 0  10 ".
p# = 1: q# = 2: exchange p#, q#: PRINT p#; q#
exchange sd#(0), dd#(3): PRINT sd#(0); dd#(3)

SUB exchange (x AS DOUBLE, y AS DOUBLE)
  x = x + 10
  SWAP x, y
END SUB
