/* jemalloc's settings for the client, read once when the program starts (MALLOC_CONF in the environment
   still overrides them):
   - one arena: the client's threads allocate little besides the network thread's messages, and every
     further arena holds pages of its own;
   - freed pages go back to the system at once instead of after ten seconds, so that a screen's art
     does not stay resident beside the next screen's;
   - a thread keeps freed blocks of up to 4 KB for reuse (a message's text and its JSON nodes), half as
     many of each size as by default, and larger ones (pixels, downloads) go back to the arena. The
     default number kept some 2 MB more through a windowed game, for a few per cent more speed on
     messages. */
const char* malloc_conf = "narenas:1,dirty_decay_ms:0,muzzy_decay_ms:0,tcache_max:4096,lg_tcache_nslots_mul:-1";
