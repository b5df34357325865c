# The backups of server 42, twenty per page.
data "marquellon_server_backups" "this" {
  server_id = 42
  results   = 20
}
