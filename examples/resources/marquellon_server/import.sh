# A server is imported by its numeric panel ID.
tofu import marquellon_server.web 42
