// The fields in which a character-card file names the card format it follows
// and that format's version. Their names belong to the card file format, so
// the reader takes them as the files write them; some editors write the
// version field in camel case.
export const FORMAT_FIELD = 'spec';
export const FORMAT_VERSION_FIELD = 'spec_version';
export const FORMAT_VERSION_FIELD_CAMEL = 'specVersion';

/** The two format fields of a card file, as a test or a fixture writes them. */
export const formatFields = (format: string, version: string) => ({
  [FORMAT_FIELD]: format,
  [FORMAT_VERSION_FIELD]: version,
});
