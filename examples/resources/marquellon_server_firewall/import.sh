# A firewall is imported by the server ID and the interface name.
# Only an enabled firewall can be imported: this resource manages a firewall
# by enabling it, so a disabled one reads as absent and the CLI answers
# "Cannot import non-existent remote object".
tofu import marquellon_server_firewall.web 42/eth0
