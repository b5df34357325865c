data "marquellon_servers_by_user" "alice" {
  user_id = 1
  results = 50
}

output "alice_servers" {
  value = [for s in data.marquellon_servers_by_user.alice.servers : s.id]
}
