# Creates an authentication token that opens server 42 for the user with
# external relation ID customer-1001.
resource "marquellon_user_server_auth_token" "console" {
  ext_relation_id = "customer-1001"
  server_id       = 42
}

output "console_token" {
  value     = marquellon_user_server_auth_token.console.token
  sensitive = true
}
