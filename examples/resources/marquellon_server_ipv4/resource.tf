# Adds two IPv4 addresses to server 42.
resource "marquellon_server_ipv4" "extra" {
  server_id = 42
  quantity  = 2
}
