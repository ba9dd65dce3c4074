# Tests of the scan area.
