# A firewall is imported by the server ID and the interface name.
tofu import marquellon_server_firewall.web 42/eth0
