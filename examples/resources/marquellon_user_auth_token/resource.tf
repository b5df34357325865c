# Creates an authentication token for the user with external relation
# ID customer-1001.
resource "marquellon_user_auth_token" "login" {
  ext_relation_id = "customer-1001"

  triggers = {
    session = "1"
  }
}

output "login_token" {
  value     = marquellon_user_auth_token.login.token
  sensitive = true
}
