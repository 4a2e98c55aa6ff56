// Standard output and error go to the page as they are written, as on a
// console: the runtime's own writer holds text back until a line feed, which
// would keep the prompt (it has none) off the page. The page's
// Module.webwrite(fd, bytes) takes them. The three standard descriptors are
// character devices, so the C library takes them for a terminal and leaves
// stdout unbuffered; no file system is built in.
mergeInto(LibraryManager.library, {
  fd_write__sig: 'iiiii',
  fd_write: function (fd, iov, iovcnt, pnum) {
    if (fd < 1 || fd > 2) return 8; // EBADF
    var num = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAP32[(iov >> 2) + i * 2];
      var len = HEAP32[(iov >> 2) + i * 2 + 1];
      if (len > 0 && Module['webwrite']) Module['webwrite'](fd, HEAPU8.slice(ptr, ptr + len));
      num += len;
    }
    HEAP32[pnum >> 2] = num;
    return 0;
  },

  fd_fdstat_get__sig: 'iii',
  fd_fdstat_get: function (fd, pbuf) {
    if (fd < 0 || fd > 2) return 8; // EBADF
    HEAP8.fill(0, pbuf, pbuf + 24);
    HEAP8[pbuf] = 2; // a character device
    return 0;
  },
});
