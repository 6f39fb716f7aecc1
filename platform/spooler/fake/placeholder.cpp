// Replaced by the scripted fake spooler.
