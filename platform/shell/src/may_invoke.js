(function (loc) {
  if (loc.protocol === {{LOCAL_PROTOCOL}} && loc.hostname === {{LOCAL_HOST}} && loc.port === '') {
    return {{LOCAL_PAGES_GRANTED}} && !loc.pathname.startsWith({{SHELL_PAGES_PREFIX}});
  }
  return loc.protocol === 'https:' || loc.protocol === 'http:';
})