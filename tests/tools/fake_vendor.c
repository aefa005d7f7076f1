/* A vendor library without the simulated reader's control calls, like the reader maker's. */
int fake_vendor_marker(void) { return 0; }
