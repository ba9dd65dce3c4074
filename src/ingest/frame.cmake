# Service frame sources (lumivex_ingest) and the lumivex-ingest harness.
