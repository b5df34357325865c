# The traffic blocks of server 42.
data "marquellon_server_traffic_blocks" "this" {
  server_id = 42
}
