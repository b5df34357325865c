# Resets the administrator password of server 42. The new password is
# kept in state as a sensitive value.
resource "marquellon_server_password_reset" "root" {
  server_id = 42
  user      = "root"

  triggers = {
    rotation = "2024-q2"
  }
}

output "root_password" {
  value     = marquellon_server_password_reset.root.password
  sensitive = true
}
