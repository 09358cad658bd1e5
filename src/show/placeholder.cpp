// Replaced as the show library grows.
