# Blocks the outbound traffic of server 42.
resource "marquellon_server_traffic_block" "outbound" {
  server_id = 42
  type      = "outbound"
}
