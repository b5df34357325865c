# Every server of the panel, fetched page by page.
data "marquellon_servers" "all" {}

output "server_names" {
  value = [for s in data.marquellon_servers.all.servers : s.name]
}
