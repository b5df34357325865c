# The currencies that self-service credit can be given in.
data "marquellon_self_service_currencies" "all" {}
