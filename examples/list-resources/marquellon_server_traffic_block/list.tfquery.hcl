# The traffic blocks of server 42.
list "marquellon_server_traffic_block" "web" {
  provider = marquellon
  config {
    server_id = 42
  }
}
