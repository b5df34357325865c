# The SSH keys of user 7.
list "marquellon_ssh_key" "of_user_7" {
  provider = marquellon
  config {
    user_id = 7
  }
}
