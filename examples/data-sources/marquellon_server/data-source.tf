data "marquellon_server" "web" {
  id = 42
}

output "web_hostname" {
  value = data.marquellon_server.web.hostname
}
