' The sieve of Eratosthenes over 8190 flags, run 200 times.
DEFINT A-Z
CONST SIZE = 8190
DIM flags(SIZE)
FOR pass = 1 TO 200
    count = 0
    FOR i = 0 TO SIZE: flags(i) = 1: NEXT i
    FOR i = 0 TO SIZE
        IF flags(i) THEN
            prime = i + i + 3
            FOR k = i + prime TO SIZE STEP prime: flags(k) = 0: NEXT k
            count = count + 1
        END IF
    NEXT i
NEXT pass
PRINT count; "primes"
