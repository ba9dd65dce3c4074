# /scan sources (lumivex_ingest_scan).
