; Script-Fu for scripts/test-gimp.sh: what a GIMP user does with XWD files,
; written up line by line in a report that the script checks against
; libX11 (xwd_expected). Each line is fields separated by tabs.

(define tab (string #\tab))

; What the error hook was given: a message, and the objects it names.
(define (describe-error args)
  (let loop ((rest args) (text ""))
    (if (null? rest)
        text
        (loop (cdr rest)
              (string-append text (if (string=? text "") "" " ")
                             (if (string? (car rest))
                                 (car rest)
                                 (let ((port (open-output-string)))
                                   (write (car rest) port)
                                   (get-output-string port))))))))

; (#t . value) when `thunk` returns, (#f message) when it fails: the
; message is the one GIMP shows, with the plug-in's reason. The hook is
; called where the error happened, so what it needs is kept globally.
(define attempt-exit #f)
(define attempt-hook #f)
(define (attempt-failed . args)
  (set! *error-hook* attempt-hook)
  (attempt-exit (list #f (describe-error args))))
(define (attempt thunk)
  (call/cc
    (lambda (exit)
      (set! attempt-exit exit)
      (set! attempt-hook *error-hook*)
      (set! *error-hook* attempt-failed)
      (let ((value (thunk)))
        (set! *error-hook* attempt-hook)
        (cons #t value)))))

(define (report port . fields)
  (let loop ((rest fields) (first #t))
    (if (pair? rest)
        (begin
          (if (not first) (display tab port))
          (display (car rest) port)
          (loop (cdr rest) #f))))
  (newline port))

(define (drawable-of image) (car (gimp-image-get-active-drawable image)))

; The picture as GIMP holds it, written as an RGB PPM (a copy of indexed
; and grey images is made RGB first).
(define (export-ppm image path)
  (let* ((copy (car (gimp-image-duplicate image))))
    (if (not (= (car (gimp-image-base-type copy)) RGB)) (gimp-image-convert-rgb copy))
    (gimp-image-flatten copy)
    (file-ppm-save RUN-NONINTERACTIVE copy (drawable-of copy) path path 1)
    (gimp-image-delete copy)))

(define (comment-of image)
  (let ((found (attempt (lambda () (gimp-image-get-parasite image "gimp-comment")))))
    (if (car found) (caddr (cadr found)) "")))

(define (base-type-name image)
  (let ((type (car (gimp-image-base-type image))))
    (cond ((= type RGB) "RGB") ((= type GRAY) "GRAY") ((= type INDEXED) "INDEXED") (else "?"))))

; A fixture opened as GIMP opens it (gimp-file-load: GIMP chooses the
; loader), then saved through the plug-in's procedure and through
; gimp-file-save (GIMP chooses the saver). Reports
;   load NAME RGB|INDEXED LAYER COMMENT COLOURMAP-BYTES   or   load NAME refused MESSAGE
(define (check-fixture path name folder port)
  (let ((loaded (attempt (lambda () (car (gimp-file-load RUN-NONINTERACTIVE path path))))))
    (if (not (car loaded))
        (report port "load" name "refused" (cadr loaded))
        (let* ((image (cdr loaded))
               (drawable (drawable-of image))
               (base (string-append folder "/" name)))
          (report port "load" name (base-type-name image) (car (gimp-item-get-name drawable))
                  (comment-of image) (car (gimp-image-get-colormap image)))
          (export-ppm image (string-append base ".ppm"))
          (file-xwd-filter-save RUN-NONINTERACTIVE image drawable
                                (string-append base ".proc.xwd") (string-append base ".proc.xwd"))
          (gimp-file-save RUN-NONINTERACTIVE image drawable
                          (string-append base ".file.xwd") (string-append base ".file.xwd"))
          (gimp-image-delete image)))))

; A hostile file: refused with a message, or loaded; never a crash.
(define (check-hostile path port)
  (let ((loaded (attempt (lambda () (car (gimp-file-load RUN-NONINTERACTIVE path path))))))
    (if (car loaded)
        (begin (gimp-image-delete (cdr loaded)) (report port "hostile" path "loaded"))
        (report port "hostile" path "refused" (cadr loaded)))))

; The save procedure's remembered choice, as the plug-in keeps it: the
; text of its named fields ("depth=NICK x10=0|1").
(define (remember-save-choice text)
  (gimp-procedural-db-set-data "file-xwd-filter-save" (string-length text)
                               (list->vector (map char->integer (string->list text)))))

; Saving what GIMP makes of a picture besides what it loaded: a grey image,
; a layer with transparent pixels (flattened against the background), and
; the remembered choice (RUN-WITH-LAST-VALS) of an X10 file of 8 bits.
; Each writes NAME.xwd and the picture it should hold as NAME.ppm.
(define (check-saves rgb-path indexed-path folder port)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE rgb-path rgb-path))))
    (gimp-image-convert-grayscale image)
    (gimp-file-save RUN-NONINTERACTIVE image (drawable-of image)
                    (string-append folder "/grey.xwd") "grey.xwd")
    (export-ppm image (string-append folder "/grey.ppm"))
    (gimp-image-delete image))
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE rgb-path rgb-path)))
         (layer (drawable-of image)))
    (gimp-context-set-background '(255 255 255))
    (gimp-layer-add-alpha layer)
    (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 2 3 20 10)
    (gimp-drawable-edit-clear layer)
    (gimp-selection-none image)
    (gimp-file-save RUN-NONINTERACTIVE image layer (string-append folder "/alpha.xwd") "alpha.xwd")
    (export-ppm image (string-append folder "/alpha.ppm"))
    (gimp-image-delete image))
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE indexed-path indexed-path))))
    ; the plug-in's remembered choice, by name: depth 8, X10
    (remember-save-choice "depth=8 x10=1")
    (file-xwd-filter-save RUN-WITH-LAST-VALS image (drawable-of image)
                          (string-append folder "/x10.xwd") "x10.xwd")
    (export-ppm image (string-append folder "/x10.ppm"))
    ; as earlier releases kept it: the raw bytes of two 32-bit words
    (gimp-procedural-db-set-data "file-xwd-filter-save" 8 #(8 0 0 0 1 0 0 0))
    (file-xwd-filter-save RUN-WITH-LAST-VALS image (drawable-of image)
                          (string-append folder "/x10-raw.xwd") "x10-raw.xwd")
    (gimp-image-delete image))
  (report port "saves" "done"))

; The open dialog's preview: at most `size` pixels, with the file's size.
(define (check-thumbnail path size port)
  (let* ((answer (file-xwd-filter-load-thumb path size))
         (image (car answer)))
    (report port "thumbnail" (car (gimp-image-width image)) (car (gimp-image-height image))
            (cadr answer) (caddr answer))
    (gimp-image-delete image)))
