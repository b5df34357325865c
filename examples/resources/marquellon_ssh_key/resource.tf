# An SSH key of user 1, offered when servers are built.
resource "marquellon_ssh_key" "deploy" {
  user_id    = 1
  name       = "deploy"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG1lcXVlbGxvbi1leGFtcGxlLWtleQ deploy@example.com"
}
