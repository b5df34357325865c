# The traffic figures of server 42.
data "marquellon_server_traffic" "this" {
  server_id = 42
}
