// Replaced as the download library grows.
