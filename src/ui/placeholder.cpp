// Replaced as the window grows.
