# End-to-end tests: companion.
