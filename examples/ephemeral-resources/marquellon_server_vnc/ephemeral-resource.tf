# Open the console of server 42 for a provisioning step, without the URL and
# its token ever reaching the plan or the state.
ephemeral "marquellon_server_vnc" "console" {
  server_id = 42
}

resource "terraform_data" "console_check" {
  provisioner "local-exec" {
    command = "vnc-probe \"$VNC_URL\""
    environment = {
      VNC_URL = ephemeral.marquellon_server_vnc.console.url
    }
  }
}
