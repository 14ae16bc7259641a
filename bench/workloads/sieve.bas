' Segmented sieve of Eratosthenes on INTEGER arrays: the primes below LIMIT.
' Prints the prime count and the inner operations done (segment clears, cross-outs, scans).
CONST LIMIT = 1000000
DEFINT A-Z
CONST SEGMENT = 8192
DIM primes(500), composite(SEGMENT - 1)
DIM ops AS LONG, found AS LONG, low AS LONG, first AS LONG
' The base primes up to the square root of LIMIT, by plain trial division.
root = INT(SQR(LIMIT)) + 1
count = 0
FOR p = 2 TO root
    q = 2
    DO WHILE q * q <= p
        IF p MOD q = 0 THEN EXIT DO
        q = q + 1
    LOOP
    IF q * q > p THEN primes(count) = p: count = count + 1
NEXT p
found = 0: ops = 0
FOR low = 0 TO LIMIT - 1 STEP SEGMENT
    last = SEGMENT - 1
    IF low + last > LIMIT - 1 THEN last = LIMIT - 1 - low
    FOR i = 0 TO last: composite(i) = 0: NEXT i
    FOR b = 0 TO count - 1
        p = primes(b)
        first = CLNG(p) * p
        IF first < low THEN first = ((low + p - 1) \ p) * p
        IF first - low <= last THEN
            FOR i = first - low TO last STEP p: composite(i) = 1: NEXT i
            ops = ops + (last - (first - low)) \ p + 1
        END IF
    NEXT b
    FOR i = 0 TO last
        IF composite(i) = 0 THEN found = found + 1
    NEXT i
    ops = ops + 2 * (last + 1)
NEXT low
' 0 and 1 are not primes.
IF LIMIT >= 2 THEN found = found - 2
PRINT found; ops
