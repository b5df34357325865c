# Every server of the panel, and those of user 7 alone.
list "marquellon_server" "all" {
  provider = marquellon
}

list "marquellon_server" "of_user_7" {
  provider = marquellon
  config {
    user_id = 7
  }
}
