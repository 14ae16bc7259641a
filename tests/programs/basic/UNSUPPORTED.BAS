x = 1
PLAY "CDE"
