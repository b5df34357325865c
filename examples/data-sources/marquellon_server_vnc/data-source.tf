# How to reach the console of server 42 over VNC.
data "marquellon_server_vnc" "this" {
  server_id = 42
}
