# Tests of the frame area.
