# Resets the panel password of the user with external relation ID
# customer-1001; the new password is kept in state as a sensitive value.
resource "marquellon_user_password_reset" "alice" {
  ext_relation_id = "customer-1001"

  triggers = {
    requested = "2024-06-01"
  }
}
