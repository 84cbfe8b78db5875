// Failures told in plain words. The host's error texts carry the system's reason after library
// prefixes ("filesystem error: …", "basic_filebuf::underflow …"); the host also sends the error's
// code, which is the same in every locale, so the reason is found by code first.

/** Plain words for the codes a file operation commonly ends with. */
const wordsByCode: Readonly<Record<string, string>> = {
  ENOENT: 'it does not exist',
  ENOTDIR: 'it is not a folder',
  EISDIR: 'it is a folder',
  EACCES: 'access is denied',
  EPERM: 'access is denied',
  ENOSPC: 'the disk is full',
  EDQUOT: 'the disk quota is used up',
  EROFS: 'the disk is read-only',
  EIO: 'the disk reported an error',
  ENAMETOOLONG: 'the name is too long',
  EFBIG: 'the file is too large',
  EMFILE: 'too many files are open',
  ENFILE: 'too many files are open',
  NOT_A_FILE: 'it is not a regular file',
  EEXIST: 'a file of that name is there',
};

/**
 * Codes whose text from the host is already the plain reason, with figures in it ("it is 900
 * megapixels; the largest accepted is 250"), to be shown as it is.
 */
const codesWithPlainText: ReadonlySet<string> = new Set([
  'PICTURE_TOO_LARGE',
  'PICTURE_TOO_SMALL',
  'FILE_TOO_LARGE',
  'FILE_SIZE_UNREACHABLE',
  'SHEET_TOO_SMALL',
]);

/** The system's English texts of those codes, for errors that carry only a text. */
const codeByText: readonly (readonly [string, string])[] = [
  ['No such file or directory', 'ENOENT'],
  ['Not a directory', 'ENOTDIR'],
  ['Is a directory', 'EISDIR'],
  ['Permission denied', 'EACCES'],
  ['Operation not permitted', 'EPERM'],
  ['No space left on device', 'ENOSPC'],
  ['Disk quota exceeded', 'EDQUOT'],
  ['Read-only file system', 'EROFS'],
  ['Input/output error', 'EIO'],
  ['File name too long', 'ENAMETOOLONG'],
  ['File too large', 'EFBIG'],
  ['File exists', 'EEXIST'],
];

/** The error's code: the one it carries, else the one its text names. */
export function errorCode(error: unknown): string | null {
  const code = (error as { code?: unknown } | null)?.code;
  if (typeof code === 'string' && code !== '') return code;
  const text = messageOf(error);
  return codeByText.find(([words]) => text.includes(words))?.[1] ?? null;
}

/** Why an operation failed, in plain words; the system's own reason when it has no plainer one. */
export function plainReason(error: unknown, overrides: Readonly<Record<string, string>> = {}): string {
  const code = errorCode(error);
  if (code !== null && codesWithPlainText.has(code) && messageOf(error).trim() !== '') return messageOf(error).trim();
  if (code !== null) {
    const words = overrides[code] ?? wordsByCode[code];
    if (words) return words;
  }
  return systemReason(messageOf(error));
}

/** The reason at the end of a library's message: after its last ": ", without a "[path]" tail. */
export function systemReason(message: string): string {
  const withoutPaths = message.replace(/(\s*\[[^\]]*\])+\s*$/, '');
  const reason = withoutPaths.slice(withoutPaths.lastIndexOf(': ') + 1).trim();
  return reason === '' ? message.trim() || 'unknown error' : reason;
}

/** Why a photo could not be opened, by the code of the host's failure. */
const photoReasonByCode: Readonly<Record<string, string>> = {
  ENOENT: 'the file is gone',
  ENOTDIR: 'the file is gone',
  PICTURE_EMPTY: 'the file is empty',
  NOT_A_PICTURE: 'not a JPEG or PNG picture',
  PICTURE_DAMAGED: 'the picture is damaged',
};

/** The line shown in place of a photo that could not be read, decoded or analysed. */
export function photoFailureMessage(error: unknown): string {
  return `Could not open this photo: ${plainReason(error, photoReasonByCode)}`;
}

/** The line shown when an output file could not be made from the photo or written to the destination. */
export function saveFailureMessage(fileName: string, error: unknown, failedAt: 'photo' | 'destination' = 'destination'): string {
  const missing = failedAt === 'photo' ? 'the photo file is gone' : 'the destination folder does not exist';
  const reason = plainReason(error, { ENOENT: missing, ENOTDIR: missing });
  return `Could not save ${fileName}: ${reason}`;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}
