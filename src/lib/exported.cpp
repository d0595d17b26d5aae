// libbrak.so.0 is made of the interface layer's archive, taken whole; this file gives the target a source.
