(function (token) {
  'use strict';
  const adopt = globalThis.__hublot_adopt_document__;
  if (typeof adopt === 'function') adopt(token);
  else Object.defineProperty(globalThis, '__hublot_next_document__', { value: token });
})('{{TOKEN}}');