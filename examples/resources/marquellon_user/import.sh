# A user is imported by its external relation ID.
tofu import marquellon_user.alice customer-1001
