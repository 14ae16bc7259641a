' Recursive FUNCTION calls: the Fibonacci numbers the slow way.
DECLARE FUNCTION fib& (n AS INTEGER)
PRINT fib&(23)

FUNCTION fib& (n AS INTEGER)
    IF n < 2 THEN fib& = n ELSE fib& = fib&(n - 1) + fib&(n - 2)
END FUNCTION
