# Reinstall server 42 with operating system 101. This wipes the server's
# disk: `terraform apply -invoke=action.marquellon_server_reinstall.web`.
action "marquellon_server_reinstall" "web" {
  config {
    server_id = 42
    name      = "web"
    osid      = 101
    hostname  = "web.example.com"
    ssh_keys  = [5]
  }
}
