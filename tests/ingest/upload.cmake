# Tests of the upload area.
