// The compiler: BASIC source to executable images.
