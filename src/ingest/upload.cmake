# /upload sources (lumivex_ingest_upload).
