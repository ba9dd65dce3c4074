# End-to-end tests: upload.
